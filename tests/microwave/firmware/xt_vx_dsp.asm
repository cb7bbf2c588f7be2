; Test firmware of the Microwave II/XT's three DSP56303 with the voice
; expansion, booted by the 68k test firmware over each host port; all three
; run this program. ESSI 1 (two slots a frame, receiver and transmitter 0)
; carries the ring from DSP to DSP: each slot it sends the word it last
; received plus 1, so a word grows by one at every DSP it passes. ESSI 0
; (two slots a frame, transmitter 0) sends the word last received on ESSI 1;
; the main DSP's ESSI 0 is the board's audio. Every received host word is
; written back; host command $72 answers $C0FFEE.
; X memory: $20 the last word received on ESSI 1.
	org	p:$0
	jmp	start
	org	p:$36
	jsr	tx0int
	org	p:$40
	jsr	rx1int
	org	p:$46
	jsr	tx1int
	org	p:$60
	jsr	hostrx
	org	p:$72
	jsr	hcmd

	org	p:$100
start	move	#>$000007,y0
	movep	y0,x:$fffd		; PLL: 8 x 10.24 MHz
	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	move	#>$01,y0
	movep	y0,x:$ffc2		; host receive interrupt
	clr	b
	move	b,x:$20
	move	#>$001000,y0
	dc	$04C6C5			; movep y0,x:<<$ffffa5 (ESSI1 CRA: two slots a frame)
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (ESSI0 CRA: two slots a frame)
	move	#>$0F0000,y0
	dc	$04C6C6			; movep y0,x:<<$ffffa6 (ESSI1 CRB: TE0, RE, both interrupts)
	move	#>$050000,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (ESSI0 CRB: TE0, transmit interrupt)
	andi	#$fc,mr
loop	wait
	jmp	loop

rx1int	dc	$044EC8			; movep x:<<$ffffa8,a (ESSI1 RX)
	move	a,x:$20
	rti

tx1int	move	x:$20,b
	move	#>$000001,y1
	add	y1,b
	dc	$04CFCC			; movep b,x:<<$ffffac (ESSI1 TX0)
	rti

tx0int	move	x:$20,x0
	dc	$04C4DC			; movep x0,x:<<$ffffbc (ESSI0 TX0)
	rti

hostrx	movep	x:$ffc6,x1
wtx	jclr	#1,x:$ffc3,wtx
	movep	x1,x:$ffc7
	rti

hcmd	move	#>$C0FFEE,x1
wtx2	jclr	#1,x:$ffc3,wtx2
	movep	x1,x:$ffc7
	rti
