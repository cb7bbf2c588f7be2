; DAX: the PLL at 120 MHz, the transmitter started through its port pins, and
; a counting pair of audio words written from its audio-data-empty interrupt.
	org	p:$0
	jmp	start
	org	p:$2e
	jsr	daxint
	org	p:$100
start	move	#>$000009,y0
	movep	y0,x:$fffd
	move	#>$000001,y0
	movep	y0,x:$ffd0
	move	#>$000003,y0
	movep	y0,x:$ffd6
	movep	y0,x:$ffd7
	move	#0,r1
	andi	#$fc,mr
loop	move	(r5)+
	jmp	loop
daxint	move	r1,x0
	movep	x0,x:$ffd2
	move	(r1)+
	move	r1,x0
	movep	x0,x:$ffd3
	move	(r1)+
	rti
