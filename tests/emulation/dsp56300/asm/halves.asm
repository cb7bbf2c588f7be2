; One word of X or Y written alone while the register is read whole or by
; its other word: hardware loops of multiply-accumulates that load X0 and
; Y0 and go round inside their blocks, a high word written after a low one
; and the whole register moved, added and stored, a repeat, a conditional
; operation, and a block jumping back to itself. The test raises a fast
; interrupt now and then that reads and writes the high words.
	org	p:$20
	move	x1,y:(r6)+	; fast interrupt: two words
	move	#>$5a5a5a,y1
	org	p:$100
start	move	#$200,r0
	move	#$300,r4
	move	#$400,r6
	movec	#2,m0
	movec	#$ff,m4
	movec	#$3f,m6
	move	#>$123456,x1
	move	#>$654321,y1
	clr	a
	clr	b
main	do	#9,l1
	mac	x0,y0,a	x:(r0)+,x0	y:(r4)+,y0
	mac	x1,y0,b	x:(r0)+,x0	y:(r4)+,y0
l1	macr	x0,y1,a	x:(r0)+,x0	y:(r4)+,y0
	do	#5,l2
	mac	x0,y0,a	x:(r0)+,x0	y:(r4)+,y0
	add	x,b
	move	x:(r0)+,x0
	move	b,x1
l2	move	x,l:(r6)+
	do	#4,l3
	move	y:(r4)+,y0
	mpy	y1,x0,a	x:(r0)+,x0
	add	y,b	a,x1
l3	move	x0,y:(r6)+
	do	#6,l4
	mac	x0,y0,a	x:(r0)+,x0	y:(r4)+,y0
	mac	x1,y1,b	x:(r0)+,x0	y:(r4)+,y0
	move	l:(r6)+,y
l4	move	y,l:(r6)+
	rep	#6
	mac	x0,y0,a	x:(r0)+,x0	y:(r4)+,y0
	move	x1,b
	dc	$202240		; add x0,a ifne
	move	#>7,x1
	move	#>$30,b
spin	mac	x0,y0,a	x:(r0)+,x0	y:(r4)+,y0
	sub	x1,b	x:(r0)+,x0
	move	y:(r4)+,y0
	jgt	spin
	jmp	main
